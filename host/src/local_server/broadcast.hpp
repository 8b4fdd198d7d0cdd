#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

namespace quenlark {

// A bounded broadcast channel for one thread: every receiver sees every value sent after it
// subscribed, unless it falls more than `capacity` values behind; it then skips to the oldest value
// still held. Values that every receiver has taken are dropped at once, so the channel never holds
// more than `capacity` values whatever its receivers do.
template <typename T>
class Broadcast {
  struct Core {
    std::size_t capacity;
    std::deque<std::pair<std::uint64_t, std::shared_ptr<const T>>> held;  // oldest first
    std::uint64_t next_seq = 0;
    std::uint64_t next_receiver = 0;
    std::size_t receivers = 0;
    // How many receivers take which seq next: the oldest position is the first key, found
    // without walking every receiver. Receivers gather on a few positions (at most capacity + 1
    // of them, and the lagged ones), so a move is cheap too.
    std::map<std::uint64_t, std::size_t> at_position;
    std::unordered_map<std::uint64_t, std::function<void()>> wakers;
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
    void wake_all() {
      auto wakers_now = std::move(wakers);
      wakers.clear();
      for (auto& [id, wake] : wakers_now) wake();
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
        : core_(std::move(other.core_)), id_(other.id_), pos_(other.pos_) {}
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() {
      if (!core_) return;
      --core_->receivers;
      core_->leave(pos_);
      core_->wakers.erase(id_);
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

    // Calls `wake` once, at the next send or when the last sender goes.
    void on_ready(std::function<void()> wake) { core_->wakers[id_] = std::move(wake); }

   private:
    friend class Sender;
    explicit Receiver(std::shared_ptr<Core> core) : core_(std::move(core)) {
      id_ = core_->next_receiver++;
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
    std::uint64_t id_ = 0;
    std::uint64_t pos_ = 0;
  };
};

}  // namespace quenlark
