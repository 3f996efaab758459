/* The start of a host linked in MSVC mode against msvcrt.dll, for which
 * mingw-w64 ships an import library: the arguments come from msvcrt, and
 * main's status goes to exit(), which flushes standard output. */
#include <stdlib.h>

int main(int argc, char** argv);
int __cdecl __getmainargs(int* argc, char*** argv, char*** env, int expandWildcards, int* startInfo);

void __cdecl mainCRTStartup(void) {
    int argc = 0;
    char** argv = NULL;
    char** env = NULL;
    int startInfo = 0;
    if (__getmainargs(&argc, &argv, &env, 0, &startInfo) != 0) exit(255);
    exit(main(argc, argv));
}
