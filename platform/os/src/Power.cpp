/*
 * Keeps one process-wide PowerSource, created on first use as the logind source unless
 * UsePowerSource installs another, together with the PowerClient objects registered on it. Each
 * client adds itself to the current source in its constructor and removes itself in its
 * destructor, and the source hears about both through ClientsChanged. Awake holds are counted
 * across clients, and the source is told through AwakeChanged only when that count crosses zero.
 * Deliver passes a message to every client's handler and combines their answers.
 */
#include "os/Power.h"

#include <algorithm>
#include <cstdio>

namespace plat {

std::unique_ptr<PowerSource> MakeLogindPowerSource();  // PowerLogind.cpp

namespace {

// Function-local static, so it exists before any use; it stays empty until CurrentPowerSource or
// UsePowerSource fills it.
std::unique_ptr<PowerSource>& Source() {
  static std::unique_ptr<PowerSource> source;
  return source;
}

}  // namespace

// Every line ends in a newline; a value outside the enum falls through to the empty string.
const char* PowerMessageLine(PowerMessage message) {
  switch (message) {
    case PowerMessage::kServiceIsResumed: return "System is resumed on\n";
    case PowerMessage::kCanSystemPowerOff: return "Can system power off\n";
    case PowerMessage::kSystemWillPowerOff: return "System will power off\n";
    case PowerMessage::kCanSystemSleep: return "Can system sleep\n";
    case PowerMessage::kSystemWillSleep: return "System will sleep\n";
    case PowerMessage::kSystemHasPoweredOn: return "System has powered on\n";
    case PowerMessage::kSystemWillRestart: return "System will restart\n";
  }
  return "";
}

PowerSource& CurrentPowerSource() {
  if (!Source()) Source() = MakeLogindPowerSource();
  return *Source();
}

// Replacing a source destroys the old one, whose destructor detaches its clients. Those clients
// keep a null source, so they never join the new source and their HoldAwake calls report nothing.
void UsePowerSource(std::unique_ptr<PowerSource> source) { Source() = std::move(source); }

// Answers combine so that any kCancel wins, otherwise any kAllow, otherwise kNone. For example,
// none, allow, cancel gives cancel.
PowerAnswer PowerSource::Deliver(PowerMessage message) {
  PowerAnswer answer = PowerAnswer::kNone;
  // A client may go while another is told.
  const std::vector<PowerClient*> clients = clients_;
  for (PowerClient* c : clients) {
    // A client that an earlier handler removed may already be destroyed, so membership is checked
    // before the pointer is dereferenced.
    if (std::find(clients_.begin(), clients_.end(), c) == clients_.end() || !c->handler_) continue;
    const PowerAnswer a = c->handler_(message);
    if (a == PowerAnswer::kCancel) answer = a;
    else if (a == PowerAnswer::kAllow && answer == PowerAnswer::kNone) answer = a;
  }
  return answer;
}

int PowerSource::AwakeHolders() const {
  return int(std::count_if(clients_.begin(), clients_.end(), [](const PowerClient* c) { return c->awake_; }));
}

PowerSource::~PowerSource() {
  // Detaching lets client destructors skip a source that is gone.
  for (PowerClient* c : clients_) c->source_ = nullptr;
}

// Joins whatever source is current at construction, creating the logind source if none is set.
PowerClient::PowerClient(Handler handler) : handler_(std::move(handler)), source_(&CurrentPowerSource()) {
  source_->clients_.push_back(this);
  source_->ClientsChanged();
}

PowerClient::~PowerClient() {
  // The hold is dropped while the client is still counted, so the source sees the count fall to
  // zero before the client leaves.
  HoldAwake(false, {});
  if (!source_) return;
  auto& clients = source_->clients_;
  clients.erase(std::remove(clients.begin(), clients.end(), this), clients.end());
  source_->ClientsChanged();
}

void PowerClient::HoldAwake(bool on, const std::string& why) {
  // With no source, awake_ is forced false and nothing is reported.
  if (on == awake_ || !source_) {
    awake_ = on && source_;
    return;
  }
  PowerSource& source = *source_;
  const int before = source.AwakeHolders();
  awake_ = on;
  const int after = source.AwakeHolders();
  // Only crossings are reported: 0→1 passes true, 1→0 passes false, and 1→2 is silent, so a later
  // holder's reason is not passed on.
  if ((before == 0) != (after == 0)) source.AwakeChanged(after > 0, why);
}

PowerAnswer FakePowerSource::Ask(PowerMessage message) {
  PowerAnswer answer = Deliver(message);
  // Idle sleep is refused while the machine is held awake, as logind's
  // idle inhibitor refuses it.
  if (message == PowerMessage::kCanSystemSleep && Awake()) answer = PowerAnswer::kCancel;
  // Keeps each message and its answer in the order they were asked.
  answers_.emplace_back(message, answer);
  return answer;
}

}  // namespace plat
