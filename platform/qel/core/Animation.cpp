/*
 * Animates a target element's margin and frame size from where they stand at start to a goal, over
 * `steps_` ticks of a timer spread across `rate_` seconds. It can also cross-fade two elements'
 * opacity between two key frames, either as a fade-kind animation of its own or as the effect of
 * another run. Start takes a reference that Stop or Finish gives back, so a running animation
 * outlives its owner's handle. Each tick calls Step, which calls Apply; the last step calls
 * Finish, which fires the end notification. Inter maps the interface's method calls onto these
 * setters.
 */
#include "qel/QelAnimation.h"

#include <algorithm>
#include <cmath>

#include "qel/QelBackend.h"
#include "qel/QelTimer.h"

namespace qel {

namespace {
constexpr uint32_t kTimerId = 60;

// Rounds to the nearest integer rather than truncating: Lerp(0, 10, 0.25) gives 2.5, which rounds
// to 3.
int32_t Lerp(int32_t a, int32_t b, double t) {
  return int32_t(std::llround(a + (double(b) - a) * t));
}

// Retains the new element before releasing the old one, so passing the element already held never
// lets its count reach zero in between. Passing null just lets go.
void Hold(Element*& slot, Element* e) {
  if (e) e->Retain();
  if (slot) slot->Release();
  slot = e;
}
}  // namespace

Animation::Animation(uint32_t kind) : Object(kind) {}

Animation::~Animation() {
  QelRemoveTimersOf(this);
  if (effect_) effect_->Release();
  Hold(targets_[0], nullptr);
  Hold(targets_[1], nullptr);
  Hold(notify_, nullptr);
}

void Animation::SetTarget(int index, Element* e) {
  if (index == 0 || index == 1) Hold(targets_[index], e);
}

void Animation::SetGoal(const SRect32& margin, SIZE size) {
  goal_margin_ = margin;
  goal_size_ = size;
}

void Animation::SetKeyFrames(double from, double to) {
  key_time_[0] = 0.0;
  // A negative end time means the end of the run; EffectValueAt then uses `rate_` in its place.
  key_time_[1] = -1.0;
  key_value_[0] = from;
  key_value_[1] = to;
}

void Animation::SetKeyFrame(int index, double seconds, double value) {
  if (index != 0 && index != 1) return;
  // Negative times clamp to zero.
  key_time_[index] = seconds < 0 ? 0 : seconds;
  key_value_[index] = value;
}

double Animation::EffectValueAt(double seconds) const {
  // With t0 0, t1 unset and `rate_` 0.5, the value at 0.25 s lies halfway between the two key
  // values. If t1 is not after t0, the value jumps from the first key value to the second at t1.
  double t0 = key_time_[0], t1 = key_time_[1] < 0 ? rate_ : key_time_[1];
  if (t1 <= t0) return seconds < t1 ? key_value_[0] : key_value_[1];
  double f = std::clamp((seconds - t0) / (t1 - t0), 0.0, 1.0);
  return key_value_[0] + (key_value_[1] - key_value_[0]) * f;
}

void Animation::SetEffect(Animation* effect) {
  // Refuses itself, so an animation never holds a reference to its own object.
  if (effect == this) return;
  if (effect) effect->Retain();
  if (effect_) effect_->Release();
  effect_ = effect;
}

void Animation::SetEndNotify(Element* e, int32_t event) {
  Hold(notify_, e);
  notify_event_ = event;
}

bool Animation::Start() {
  // Returns false with nothing to move, fade or call on each step. Stop then gives back the
  // reference of an earlier run before a new one is taken.
  if (!targets_[0] && !effect_ && !on_step_) return false;
  Stop();
  if (targets_[0]) {
    from_margin_ = targets_[0]->Margin();
    from_size_ = targets_[0]->FrameSize();
  }
  done_ = 0;
  running_ = true;
  Retain();  // alive until it ends
  // Headless and real-clock: every step in one turn of the loop, so the
  // end still comes through the loop, in order with other work.
  bool at_once = CurrentBackend().AnimationsEndAtOnce() && !ManualClock();
  // The run lasts `rate` seconds.
  auto frame = uint32_t(std::max<long>(1, std::lround(rate_ * 1000.0 / steps_)));
  QelInstallTimer(this, kTimerId, 0, at_once ? 0 : frame, &Animation::Tick, nullptr);
  return true;
}

void Animation::Stop() {
  if (!running_) return;
  running_ = false;
  QelRemoveTimer(this, kTimerId);
  Release();
}

void Animation::Tick(void* owner, uint32_t, void*) {
  // The timer's owner is the Animation that installed it.
  auto* a = static_cast<Animation*>(owner);
  bool at_once = CurrentBackend().AnimationsEndAtOnce() && !ManualClock();
  if (at_once) {
    while (a->Step()) {
    }
  } else {
    a->Step();
  }
}

void Animation::ApplyEffect(double seconds) {
  double v = EffectValueAt(seconds);
  // The second target fades in with the value and the first fades out with its complement, both
  // kept within 0 to 1.
  if (targets_[1]) targets_[1]->SetOpacity(std::clamp(v, 0.0, 1.0));
  if (targets_[0]) targets_[0]->SetOpacity(std::clamp(1.0 - v, 0.0, 1.0));
}

void Animation::Apply(double t) {
  if (Kind() == QEL_KIND_FADE) {
    // A fade kind only cross-fades; `t` is scaled to seconds so that its key frame times apply.
    ApplyEffect(t * rate_);
    return;
  }
  if (on_step_) {
    std::function<void(double)> step = on_step_;  // the handler may replace itself
    step(t);
    // The handler may have stopped the run or cleared the target; both end this step.
    if (!running_ || !targets_[0]) return;
  }
  if (effect_) {
    // A switch: the effect's key frames are timed within this run.
    effect_->ApplyEffect(t * rate_);
    if (!targets_[0]) return;
  }
  Element* e = targets_[0];
  e->SetMargin(SRect32{Lerp(from_margin_.left, goal_margin_.left, t),
                       Lerp(from_margin_.top, goal_margin_.top, t),
                       Lerp(from_margin_.right, goal_margin_.right, t),
                       Lerp(from_margin_.bottom, goal_margin_.bottom, t)});
  e->SetFrameSize(SIZE{Lerp(from_size_.cx, goal_size_.cx, t), Lerp(from_size_.cy, goal_size_.cy, t)});
}

bool Animation::Step() {
  if (!running_) return false;
  // A step handler or the end event may stop the run and let go of it.
  Retain();
  ++done_;
  // With 4 steps, the fractions are 0.25, 0.5, 0.75 and exactly 1.0 on the last step.
  Apply(done_ >= steps_ ? 1.0 : double(done_) / steps_);
  if (running_ && done_ >= steps_) Finish();
  const bool more = running_;
  Release();
  return more;
}

void Animation::Finish() {
  // Takes a reference so the object outlives the release of the running reference while the
  // notification is still being fired.
  Retain();
  running_ = false;
  QelRemoveTimer(this, kTimerId);
  // Restores the faded-out element to full opacity once the run is over.
  if (Kind() == QEL_KIND_FADE && targets_[0]) targets_[0]->SetOpacity(1.0);
  if (effect_ && effect_->targets_[0]) effect_->targets_[0]->SetOpacity(1.0);
  Element* n = notify_;
  if (n) {
    n->Retain();
    n->Fire(notify_event_, reinterpret_cast<QELLPARAM>(Handle()));
    n->Release();
  }
  Release();  // the running reference
  Release();
}

intptr_t Animation::Inter(int32_t iface, int32_t method, QELWPARAM w, QELLPARAM l) {
  if (iface != QEL_IF_ANIMATION) return QEL_E_NOTIMPL;
  switch (method) {
    case kAnimSetTarget:
      SetTarget(int(w), Element::From(reinterpret_cast<QelObject>(l)));
      return QEL_S_OK;
    case kAnimSetGoal:
      if (!w || !l) return QEL_E_POINTER;
      SetGoal(*reinterpret_cast<SRect32*>(w), *reinterpret_cast<SIZE*>(l));
      return QEL_S_OK;
    case kAnimSetKeyFrames:
      if (!w || !l) return QEL_E_POINTER;
      SetKeyFrames(*reinterpret_cast<double*>(w), *reinterpret_cast<double*>(l));
      return QEL_S_OK;
    case kAnimSetSteps:
      SetSteps(int32_t(w));
      return QEL_S_OK;
    case kAnimSetNotify:
      SetEndNotify(Element::From(reinterpret_cast<QelObject>(l)), int32_t(w));
      return QEL_S_OK;
    case kAnimStart:
      return Start() ? QEL_S_OK : QEL_E_FAIL;
    case kAnimStop:
      Stop();
      return QEL_S_OK;
    case kAnimIsRunning:
      // Answers 1 or 0 rather than a status code.
      return running_ ? 1 : 0;
    case kAnimSetKeyFrame: {
      // `l` points at two doubles: the time in seconds, then the value.
      const auto* frame = reinterpret_cast<const double*>(l);
      if (!frame) return QEL_E_POINTER;
      SetKeyFrame(int(w), frame[0], frame[1]);
      return QEL_S_OK;
    }
    case kAnimSetEffect: {
      Object* o = Object::FromHandle(reinterpret_cast<QelObject>(l));
      // Only a fade-kind object may serve as the effect. A null handle clears the effect.
      if (o && o->Kind() != QEL_KIND_FADE) return QEL_E_INVALIDARG;
      SetEffect(static_cast<Animation*>(o));
      return QEL_S_OK;
    }
  }
  return QEL_E_NOTIMPL;
}

}  // namespace qel
