// folder_probe <executable folder> <user data folder>
// Prints the folder the program would keep its files in, decided with the real write test.
// The tests run it as an unprivileged user, since root can write anywhere.

#include "core/ProgramFolder.h"

#include <QString>
#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    const QString chosen =
        kv::ChooseProgramFolder(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    std::printf("%s\n", chosen.toLocal8Bit().constData());
    return 0;
}
