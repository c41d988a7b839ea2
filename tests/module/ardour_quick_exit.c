/* Preloaded into Ardour 7.3's session tool (luasession) for the runs that end
 * with a script's os.exit() while the session's engine is still running.
 * exit() then runs the libraries' static destructors under the live process
 * threads, which go on reading the freed tempo map (valgrind: invalid reads in
 * VST3Plugin::connect_and_run and Session::setup_thread_local_variables after
 * libtemporal's __cxa_finalize) and die with SIGSEGV or glibc's heap checks.
 * The run's files are written and closed by then, so the process leaves at
 * once, with its output flushed and its exit status kept. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((visibility("default"))) void exit(int status)
{
    fflush(NULL);
    _exit(status);
}
