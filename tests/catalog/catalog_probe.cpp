// catalog_probe move <dat> <from> <to> <name> <ref>
// Exit code 0 when the change succeeded, 1 when it was refused, 2 on a usage error.

#include "catalog/Catalog.h"

#include <QString>
#include <cstring>

int main(int argc, char* argv[])
{
    if (argc != 7 || std::strcmp(argv[1], "move") != 0)
        return 2;
    const auto arg = [argv](int i) { return QString::fromUtf8(argv[i]); };
    const kv::Catalog catalog(arg(2));
    return catalog.move(arg(3), arg(4), arg(5), arg(6)).ok() ? 0 : 1;
}
