/*
 * Counts detached threads in one shared book, so that shutdown can wait for them without holding
 * their handles. BwStartThread adds to the count, each thread takes itself off as it ends, and the
 * waiting calls sleep until the count is zero or time runs out. Once stopping is raised, new
 * starts are refused until BwAllowThreads.
 */
#include "ground/plugin_threads.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace cinema {
namespace {

struct ThreadBook {
  std::mutex lock;  // guards live; stopping is read without it
  std::condition_variable ended;
  int live = 0;
  std::atomic<bool> stopping{false};
};

// Never destroyed: a thread may still end after static destruction began.
ThreadBook& Book() {
  static ThreadBook* book = new ThreadBook();
  return *book;
}

} // namespace

bool BwStartThread(std::function<void()> body) {
  ThreadBook& book = Book();
  {
    std::lock_guard guard(book.lock);
    // Checked under the lock that BwStopThreads raises the flag under: a start is either refused
    // or already counted when the wait begins.
    if (book.stopping.load()) return false;
    ++book.live;
  }
  auto run = [body = std::move(body)]() mutable {
    try {
      body();
    } catch (...) {
      // Nothing may escape a thread: that would end the host's process.
    }
    ThreadBook& b = Book();
    std::lock_guard guard(b.lock);
    --b.live;
    b.ended.notify_all();
  };
  try {
    std::thread(std::move(run)).detach();
    return true;
  } catch (const std::exception&) {
    // No thread came to life to take itself off, so the count is undone here and any waiter woken.
    std::lock_guard guard(book.lock);
    --book.live;
    book.ended.notify_all();
    return false;
  }
}

bool BwThreadsStopping() { return Book().stopping.load(); }

bool BwStopThreads(std::chrono::milliseconds timeout) {
  ThreadBook& book = Book();
  std::unique_lock guard(book.lock);
  book.stopping.store(true);
  // The wait releases the lock while it sleeps, which lets ending threads lower the count.
  return book.ended.wait_for(guard, timeout, [&] { return book.live == 0; });
}

bool BwWaitForThreads(std::chrono::milliseconds timeout) {
  ThreadBook& book = Book();
  std::unique_lock guard(book.lock);
  return book.ended.wait_for(guard, timeout, [&] { return book.live == 0; });
}

void BwAllowThreads() { Book().stopping.store(false); }

int BwLiveThreadCount() {
  ThreadBook& book = Book();
  std::lock_guard guard(book.lock);
  return book.live;
}

} // namespace cinema
