#include "standalone/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include <juce_events/juce_events.h>

namespace
{

constexpr std::array<int, 3> quitSignals{SIGINT, SIGTERM, SIGHUP};

// One pipe for the process: a handler reads nothing but this.
std::atomic<int> signalWriteEnd{-1};
int signalReadEnd = -1;
std::array<struct sigaction, quitSignals.size()> previousActions{};

/** Which signals were ignored when the program started (nohup's SIGHUP, a background job's SIGINT): read before main(),
 *  ahead of JUCE's message manager, which puts its own SIGINT handler in place whatever the disposition was. */
const std::array<bool, quitSignals.size()> ignoredAtStart = []
{
   std::array<bool, quitSignals.size()> ignored{};
   for (std::size_t i = 0; i < quitSignals.size(); ++i)
   {
      struct sigaction current
      {
      };
      ignored[i] = sigaction(quitSignals[i], nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
   }
   return ignored;
}();

void noteSignal(int signalNumber)
{
   const int savedErrno = errno;
   const char byte = static_cast<char>(signalNumber);
   const int fd = signalWriteEnd.load();
   if (fd >= 0) (void)!write(fd, &byte, 1); // a full pipe already holds a request
   errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(std::function<void()> quit) : onQuit(std::move(quit))
{
   int fds[2];
   if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
   signalReadEnd = fds[0];
   signalWriteEnd = fds[1];
   juce::LinuxEventLoop::registerFdCallback(signalReadEnd,
                                            [this](int fd)
                                            {
                                               char bytes[16];
                                               while (read(fd, bytes, sizeof(bytes)) > 0)
                                               {
                                               }
                                               if (onQuit) onQuit();
                                            });
   for (size_t i = 0; i < quitSignals.size(); ++i)
   {
      struct sigaction action
      {
      };
      // Ignored at start, it stays ignored: the one who started the program asked for that.
      action.sa_handler = ignoredAtStart[i] ? SIG_IGN : noteSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      (void)sigaction(quitSignals[i], &action, &previousActions[i]);
   }
}

QuitSignals::~QuitSignals()
{
   if (signalReadEnd < 0) return;
   for (size_t i = 0; i < quitSignals.size(); ++i) (void)sigaction(quitSignals[i], &previousActions[i], nullptr);
   juce::LinuxEventLoop::unregisterFdCallback(signalReadEnd);
   (void)close(signalWriteEnd.exchange(-1));
   (void)close(signalReadEnd);
   signalReadEnd = -1;
}
