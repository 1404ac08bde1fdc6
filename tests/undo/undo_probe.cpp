// undo_probe <dat> <current table> <current rowid> <wanted table> <wanted rowid> <name> <current ref>
//            <wanted ref>
// Puts the row (name, wanted ref) back into the wanted table in place of the row (name, current
// ref) of the current table. Exit code 0 when that succeeded, 1 when it was refused, 2 on a
// usage error.

#include "catalog/Catalog.h"

#include <QString>

int main(int argc, char* argv[])
{
    if (argc != 9)
        return 2;
    const auto arg = [argv](int i) { return QString::fromUtf8(argv[i]); };
    const kv::StoredRow current{arg(2), arg(3).toLongLong(), arg(6), arg(7), 0};
    kv::StoredRow wanted{arg(4), arg(5).toLongLong(), arg(6), arg(8), 0};
    return kv::Catalog(arg(1)).restoreRow(&current, &wanted).ok() ? 0 : 1;
}
