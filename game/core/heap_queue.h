#pragma once
// A binary min-heap in an array: items[0] is the smallest, the parent of i is (i - 1) >> 1, its children 2i + 1 and
// 2i + 2. Push and Pop take logarithmic time.
//
// The sift procedures below are kept step for step as they are because the order of equal elements is whatever
// they yield (four equal pushes A, B, C, D pop as A, C, B, D), and gameplay relies on that order for events due in
// the same frame. Do not "improve" them into a stable or textbook variant.
//
// T is compared with CompareTo: either T itself has `int CompareTo(const T&) const`, or T is a pointer to such a
// type (the scheduler keeps event pointers).
#include <cstddef>
#include <type_traits>
#include <vector>

namespace Tovaro::Core {

template <class T>
class HeapQueue {
 public:
  int Count() const { return static_cast<int>(items.size()); }
  bool IsEmpty() const { return items.empty(); }
  // The queue must not be empty.
  const T& Peek() const { return items[0]; }
  const T& First() const { return items[0]; }
  void Clear() { items.clear(); }
  // Keeps the storage, so that a queue that has reached its working size allocates nothing more.
  void Reserve(size_t n) { items.reserve(n); }

  bool Contains(const T& item) const {
    for (const T& i : items)
      if (i == item) return true;
    return false;
  }

  void Push(const T& item) {
    items.push_back(item);
    SiftDown(0, Count() - 1);
  }

  // Removes and returns the smallest element. The queue must not be empty.
  T Pop() {
    T last = items.back();
    items.pop_back();
    if (items.empty()) return last;
    T result = items[0];
    items[0] = last;
    SiftUp();
    return result;
  }

  // Takes one element out wherever it is, keeping the heap order; false when it is not queued. (Used only to
  // move an event that is already pending.)
  bool Remove(const T& item) {
    int at = -1;
    for (int i = 0; i < Count(); ++i)
      if (items[static_cast<size_t>(i)] == item) {
        at = i;
        break;
      }
    if (at < 0) return false;
    T last = items.back();
    items.pop_back();
    if (at == Count()) return true;
    items[static_cast<size_t>(at)] = last;
    SiftUpFrom(at);
    SiftDown(0, at);
    return true;
  }

  static int Compare(const T& a, const T& b) {
    if constexpr (std::is_pointer_v<T>) {
      return a->CompareTo(*b);
    } else {
      return a.CompareTo(b);
    }
  }

  // Moves the element at pos toward the root, never above startpos.
  void SiftDown(int startpos, int pos) {
    T item = At(pos);
    while (pos > startpos) {
      const int parent = (pos - 1) >> 1;
      if (Compare(At(parent), item) <= 0) break;
      At(pos) = At(parent);
      pos = parent;
    }
    At(pos) = item;
  }

  // Moves the root element down to a leaf, always along the smaller child (the right one on a tie), and then back
  // up to where it belongs.
  void SiftUp() { SiftUpFrom(0); }

  std::vector<T> items;

 private:
  T& At(int i) { return items[static_cast<size_t>(i)]; }

  // The same walk from any start; SiftUp is the walk from the root.
  void SiftUpFrom(int start) {
    const int end = Count();
    T item = At(start);
    int at = start;
    int child = 2 * at + 1;
    while (child < end) {
      if (child + 1 < end && Compare(At(child + 1), At(child)) <= 0) child = child + 1;
      At(at) = At(child);
      at = child;
      child = 2 * at + 1;
    }
    At(at) = item;
    SiftDown(start, at);
  }
};

}  // namespace Tovaro::Core
