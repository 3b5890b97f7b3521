// Requests to end the program from outside: SIGTERM, SIGINT and SIGHUP (the
// end of the session or terminal, which ends a desktop program the same way).
// The handlers only record the request, so a request that arrives at any
// moment, also while the program is still starting, is carried out as the
// orderly end once the message loop runs (Platform/Ui/MessageLoop.h); none
// of them ends the process at once. The main function installs them first
// thing, before anything else runs.
#pragma once

namespace QvPlatform {

// Installs the recording handlers (again, after EndOnTermination). Calling
// it again does no harm.
void InstallTerminationHandlers();

// The signal of the request not yet taken; 0 when none waits.
int PendingTermination();
// Takes the waiting request, so that it is acted on once; its signal, or 0.
int TakeTermination();
// A descriptor that is readable while a request waits, for a loop to watch.
int TerminationEvent();

// For a part of the program that has nothing to end in order (a dialog
// shown before anything runs): the signals take their default action
// again, and a request that waits ends the process now, as the signal would.
void EndOnTermination();

} // namespace QvPlatform
