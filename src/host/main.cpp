#include "host/ProgramStart.h"

int main(int argc, char **argv)
{
    return TessvarMain(argc, argv);
}
