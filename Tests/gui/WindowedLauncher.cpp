// The windowed launcher as the GUI tests run it: the program entry of the window
// alone, with the launcher's default resources appended like the launcher's.
#include "Units/MainWnd.h"

int main(int argc, char** argv) { return RunWindowedLauncher(argc, argv); }
