// The run-time start-up of a Windows GUI program: record the arguments as the
// process command line, then enter WinMain.

#include "CommandLine.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

int main(int argc, char** argv) {
  SetProcessCommandLine(argc, argv);
  char noArguments[] = "";
  return WinMain(nullptr, nullptr, noArguments, SW_SHOWDEFAULT);
}
