#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace velloria {

// Descriptors kept aside, open on /dev/null, for when the system has none
// left: the gate keeps one to take a newcomer with, the SQLite database some
// for each connection it may make. The system gives a freed descriptor to
// whatever opens something next, so kept descriptors are given up only with
// the process's accept lock held alone (Alone), from before they are closed
// until what is opened in their place is open and what is left free is kept
// again; every accept of a newcomer holds the lock shared (ForAccept), so that
// no newcomer takes a descriptor meant for something else in between.
class KeptDescriptors {
  public:
    // The accept lock held alone by this thread while it lives: taken unless
    // the thread holds it so already, as what makes room inside an accept's
    // turn does. No accept of the process runs meanwhile: keep it short, and
    // wait on nothing (the network, a resolver, another process) under it.
    class Alone {
      public:
        Alone();
        ~Alone();
        Alone(const Alone&) = delete;
        Alone& operator=(const Alone&) = delete;
        // Whether this thread holds the lock alone.
        static bool held();

      private:
        bool _took;
    };

    // The accept lock held shared while it lives, for one accept of a
    // newcomer; nothing when this thread holds it alone.
    class ForAccept {
      public:
        ForAccept();
        ~ForAccept();
        ForAccept(const ForAccept&) = delete;
        ForAccept& operator=(const ForAccept&) = delete;

      private:
        bool _took;
    };

    // Keeps `whole` descriptors aside, as many as the system gives.
    explicit KeptDescriptors(size_t whole);
    ~KeptDescriptors();
    KeptDescriptors(const KeptDescriptors&) = delete;
    KeptDescriptors& operator=(const KeptDescriptors&) = delete;

    // How many are kept now; from any thread.
    size_t kept() const { return _kept.load(std::memory_order_relaxed); }
    bool whole() const { return kept() >= _whole; }

    // Gives up at most `count` of the kept descriptors, so that something
    // opened now takes their numbers; the numbers given up.
    std::vector<int> giveUp(const Alone&, size_t count);
    // Keeps descriptors aside again until `count` are kept (the whole at
    // most), as many as the system gives; whether that many are kept.
    bool keep(const Alone&, size_t count);
    bool keep(const Alone& alone) { return keep(alone, _whole); }

  private:
    const size_t _whole;
    // Changed under the accept lock held alone.
    std::vector<int> _descriptors;
    std::atomic<size_t> _kept{0};
};

}  // namespace velloria
