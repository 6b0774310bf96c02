// The entry routine: the program reads no command line.
#include "app/program.h"

int main(int argc, char *argv[])
{
    return RunProgram(argc, argv);
}
