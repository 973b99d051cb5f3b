#pragma once
// The host's own commands: attaching a point cloud from the command line and quitting.

#include <string>

class AcApDocument;

namespace acadhost {

class AcadSession;
class CommandInput;

using BuiltinCommand = void (*)(AcadSession& session, AcApDocument& document, CommandInput& input);

// The command with that global name (without prefixes), or null.
BuiltinCommand findBuiltinCommand(const std::wstring& globalName);

// Attaches a point cloud when the file exists and is an RCS scan (it starts with "ADOCT").
void runPointCloudAttach(AcadSession& session, AcApDocument& document, CommandInput& input);
// Ends the session; a modified drawing asks first whether to discard its changes.
void runQuit(AcadSession& session, AcApDocument& document, CommandInput& input);

}  // namespace acadhost
