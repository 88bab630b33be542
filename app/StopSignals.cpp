#include "app/StopSignals.h"

#include <unistd.h>

#include <csignal>

namespace tidora::app {
namespace {

// Set by the handler, so only sig_atomic_t: the signal noted, and whether someone took it.
volatile std::sig_atomic_t g_caught = 0;
volatile std::sig_atomic_t g_taken = 0;
volatile std::sig_atomic_t g_wakeFd = -1;
// How the process handled the two signals before the outermost StopSignals: a second signal
// goes there.
struct sigaction g_outermostInt {};
struct sigaction g_outermostTerm {};
// Main thread only.
int g_depth = 0;

void noteStopSignal(int signal) {
  if (g_caught != 0) {
    // A second one: the user wants out now, whatever the ending still does.
    sigaction(signal, signal == SIGINT ? &g_outermostInt : &g_outermostTerm, nullptr);
    raise(signal);
    return;
  }
  g_caught = signal;
  if (g_wakeFd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t wrote = write(g_wakeFd, &byte, 1);
  }
}

}  // namespace

const char* stopSignalName(int signal) {
  return signal == SIGINT ? "SIGINT" : "SIGTERM";
}

StopSignals::StopSignals() {
  if (g_depth == 0) {
    g_caught = 0;
    g_taken = 0;
  }
  struct sigaction stop {};
  stop.sa_handler = noteStopSignal;
  sigemptyset(&stop.sa_mask);
  // The other one waits while the handler runs, so a second signal sees the first noted.
  sigaddset(&stop.sa_mask, SIGINT);
  sigaddset(&stop.sa_mask, SIGTERM);
  sigaction(SIGINT, &stop, &formerInt_);
  sigaction(SIGTERM, &stop, &formerTerm_);
  if (g_depth == 0) {
    g_outermostInt = formerInt_;
    g_outermostTerm = formerTerm_;
  }
  ++g_depth;
}

StopSignals::~StopSignals() {
  --g_depth;
  sigaction(SIGINT, &formerInt_, nullptr);
  sigaction(SIGTERM, &formerTerm_, nullptr);
}

int StopSignals::caught() {
  return g_caught;
}

int StopSignals::take() {
  if (g_caught != 0) g_taken = 1;
  return g_caught;
}

bool StopSignals::taken() {
  return g_taken != 0;
}

int StopSignals::depth() {
  return g_depth;
}

void StopSignals::setWakeDescriptor(int fd) {
  g_wakeFd = fd;
}

}  // namespace tidora::app
