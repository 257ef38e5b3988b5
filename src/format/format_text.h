// The texts a format's run writes into: the record's output, the values it works out, its
// string variables' new values. A buffer of its own that keeps its room from record to
// record; an append of a few bytes (what a format writes between fields, and most
// subfields) is copied inline, without std::string's call and memcpy's. Only what
// format_run.cpp uses of a string is here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

class FormatText {
 public:
  FormatText() : buffer_(std::make_unique<char[]>(kFirstRoom)), room_(kFirstRoom) {}

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return buffer_.get(); }
  char* data() { return buffer_.get(); }
  char operator[](size_t i) const { return buffer_[i]; }
  char& operator[](size_t i) { return buffer_[i]; }
  char back() const { return buffer_[size_ - 1]; }
  std::string_view view() const { return std::string_view(buffer_.get(), size_); }
  operator std::string_view() const { return view(); }  // NOLINT: used as a string's text
  int compare(const FormatText& other) const { return view().compare(other.view()); }
  friend bool operator==(const FormatText& a, const FormatText& b) { return a.view() == b.view(); }

  void clear() { size_ = 0; }
  void pop_back() { --size_; }
  // As std::string's: new bytes are zeros.
  void resize(size_t n) {
    if (n > room_) Grow(n);
    if (n > size_) std::memset(buffer_.get() + size_, 0, n - size_);
    size_ = n;
  }
  void push_back(char c) {
    if (size_ == room_) Grow(size_ + 1);
    buffer_[size_++] = c;
  }
  void append(size_t n, char c) {
    if (room_ - size_ < n) Grow(size_ + n);
    std::memset(buffer_.get() + size_, c, n);
    size_ += n;
  }
  // `p` never points into this text.
  void append(const char* p, size_t n) {
    if (room_ - size_ < n) Grow(size_ + n);
    Copy(buffer_.get() + size_, p, n);
    size_ += n;
  }
  void append(const char* text) { append(text, std::strlen(text)); }
  void append(std::string_view text) { append(text.data(), text.size()); }

 private:
  static constexpr size_t kFirstRoom = 64;

  // n bytes from p to out, neither read nor written past them: up to sixteen as two loads
  // that overlap, the rest by memcpy.
  static void Copy(char* out, const char* p, size_t n) {
    if (n > 16) {
      std::memcpy(out, p, n);
    } else if (n >= 8) {
      uint64_t head, tail;
      std::memcpy(&head, p, 8);
      std::memcpy(&tail, p + n - 8, 8);
      std::memcpy(out, &head, 8);
      std::memcpy(out + n - 8, &tail, 8);
    } else if (n >= 4) {
      uint32_t head, tail;
      std::memcpy(&head, p, 4);
      std::memcpy(&tail, p + n - 4, 4);
      std::memcpy(out, &head, 4);
      std::memcpy(out + n - 4, &tail, 4);
    } else if (n > 0) {
      out[0] = p[0];
      out[n / 2] = p[n / 2];
      out[n - 1] = p[n - 1];
    }
  }

  [[gnu::noinline]] void Grow(size_t need) {
    size_t room = room_ * 2;
    if (room < need) room = need;
    std::unique_ptr<char[]> bigger(new char[room]);
    std::memcpy(bigger.get(), buffer_.get(), size_);
    buffer_ = std::move(bigger);
    room_ = room;
  }

  std::unique_ptr<char[]> buffer_;
  size_t size_ = 0;
  size_t room_ = 0;
};
