#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quenlark {

// A bounded broadcast channel for one thread: every receiver sees every value sent after it
// subscribed, unless it falls more than `capacity` values behind; it then skips to the oldest value
// still held. Values that every receiver has taken are dropped at once, so the channel never holds
// more than `capacity` values whatever its receivers do.
template <typename T>
class Broadcast {
  struct Waiter {
    enum List { in_none, in_waiting, in_waking };
    std::function<void()> wake;
    List list = in_none;
    std::size_t index = 0;
  };

  struct Core {
    std::size_t capacity;
    std::deque<std::pair<std::uint64_t, std::shared_ptr<const T>>> held;  // oldest first
    std::uint64_t next_seq = 0;
    std::size_t receivers = 0;
    // How many receivers take which seq next: the oldest position is the first key, found
    // without walking every receiver. Receivers gather on a few positions (at most capacity + 1
    // of them, and the lagged ones), so a move is cheap too.
    std::map<std::uint64_t, std::size_t> at_position;
    // Receivers waiting for the next send, and those being woken by the current one. Each waiter
    // is its receiver's own, so a wake costs no allocation and a dropped receiver leaves at once.
    std::vector<Waiter*> waiting;
    std::vector<Waiter*> waking;
    bool in_wake = false;
    std::size_t senders = 0;

    void enter(std::uint64_t pos) { ++at_position[pos]; }
    void leave(std::uint64_t pos) {
      auto it = at_position.find(pos);
      if (--it->second == 0) at_position.erase(it);
    }
    void trim() {
      std::uint64_t lowest = at_position.empty() ? next_seq : at_position.begin()->first;
      while (!held.empty() && (held.front().first < lowest || held.size() > capacity)) {
        held.pop_front();
      }
    }
    void add_waiting(Waiter* w) {
      w->list = Waiter::in_waiting;
      w->index = waiting.size();
      waiting.push_back(w);
    }
    void remove(Waiter* w) {
      if (w->list == Waiter::in_waiting) {
        Waiter* last = waiting.back();
        waiting[w->index] = last;
        last->index = w->index;
        waiting.pop_back();
      } else if (w->list == Waiter::in_waking) {
        waking[w->index] = nullptr;  // the wake going on skips it
      }
      w->list = Waiter::in_none;
    }
    // A wake may subscribe, drop receivers or send again: what it drops is skipped, and what a
    // nested send wakes joins the pass already going on.
    void wake_all() {
      for (Waiter* w : waiting) {
        w->list = Waiter::in_waking;
        w->index = waking.size();
        waking.push_back(w);
      }
      waiting.clear();
      if (in_wake) return;
      in_wake = true;
      for (std::size_t i = 0; i < waking.size(); ++i) {
        Waiter* w = waking[i];
        if (!w) continue;
        w->list = Waiter::in_none;
        auto wake = std::move(w->wake);
        w->wake = nullptr;
        wake();
      }
      waking.clear();
      in_wake = false;
    }
  };

 public:
  class Receiver;

  class Sender {
   public:
    explicit Sender(std::size_t capacity) : core_(std::make_shared<Core>()) {
      core_->capacity = capacity;
      core_->senders = 1;
    }
    Sender(const Sender& other) : core_(other.core_) { ++core_->senders; }
    Sender& operator=(const Sender& other) {
      Sender copy(other);
      std::swap(core_, copy.core_);
      return *this;
    }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender&& other) noexcept = default;
    ~Sender() {
      if (core_ && --core_->senders == 0) core_->wake_all();
    }

    // False (and nothing kept) when no receiver exists.
    bool send(std::shared_ptr<const T> value) {
      if (core_->receivers == 0) return false;
      core_->held.emplace_back(core_->next_seq++, std::move(value));
      core_->trim();
      core_->wake_all();
      return true;
    }

    Receiver subscribe() const { return Receiver(core_); }
    std::size_t held_count() const { return core_->held.size(); }
    std::size_t receiver_count() const { return core_->receivers; }

   private:
    std::shared_ptr<Core> core_;
  };

  class Receiver {
   public:
    enum class Status { value, empty, closed };
    struct Result {
      Status status;
      std::shared_ptr<const T> value;
      std::uint64_t skipped = 0;  // values lost to lagging before this one
    };

    Receiver(Receiver&& other) noexcept
        : core_(std::move(other.core_)), waiter_(std::move(other.waiter_)), pos_(other.pos_) {}
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() {
      if (!core_) return;
      --core_->receivers;
      core_->leave(pos_);
      core_->remove(waiter_.get());
      core_->trim();
    }

    Result try_recv() {
      auto& held = core_->held;
      std::uint64_t skipped = 0;
      if (!held.empty() && pos_ < held.front().first) {
        skipped = held.front().first - pos_;
        move_to(held.front().first);
      }
      if (pos_ < core_->next_seq && !held.empty()) {
        auto value = held[static_cast<std::size_t>(pos_ - held.front().first)].second;
        move_to(pos_ + 1);
        core_->trim();
        return {Status::value, std::move(value), skipped};
      }
      if (core_->senders == 0) return {Status::closed, nullptr, skipped};
      return {Status::empty, nullptr, skipped};
    }

    // Calls `wake` once, at the next send or when the last sender goes; an empty `wake` stops
    // waiting.
    void on_ready(std::function<void()> wake) {
      waiter_->wake = std::move(wake);
      if (!waiter_->wake) {
        core_->remove(waiter_.get());
      } else if (waiter_->list == Waiter::in_none) {
        core_->add_waiting(waiter_.get());
      }
    }

   private:
    friend class Sender;
    explicit Receiver(std::shared_ptr<Core> core)
        : core_(std::move(core)), waiter_(std::make_unique<Waiter>()) {
      pos_ = core_->next_seq;
      ++core_->receivers;
      core_->enter(pos_);
    }

    void move_to(std::uint64_t pos) {
      core_->leave(pos_);
      pos_ = pos;
      core_->enter(pos_);
    }

    std::shared_ptr<Core> core_;
    std::unique_ptr<Waiter> waiter_;
    std::uint64_t pos_ = 0;
  };
};

}  // namespace quenlark
