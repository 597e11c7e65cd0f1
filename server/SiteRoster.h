#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace velloria {

class SiteRoster;
struct RosterSite;

// A connection on its loop's roster, under the site it is counted for.
class RosterEntry {
  public:
    RosterEntry() = default;
    ~RosterEntry();
    RosterEntry(const RosterEntry&) = delete;
    RosterEntry& operator=(const RosterEntry&) = delete;

    // The entry of the same site on the same roster that came before it.
    RosterEntry* older() const { return _older; }

  private:
    friend class SiteRoster;
    SiteRoster* _roster = nullptr;
    RosterSite* _site = nullptr;
    RosterEntry* _older = nullptr;
    RosterEntry* _newer = nullptr;
};

// The connections one site has on one loop, from the oldest to the newest.
struct RosterSite {
    std::string name;
    RosterEntry* oldest = nullptr;
    RosterEntry* newest = nullptr;
    size_t size = 0;
};

// Every connection of one loop by the site it is counted for (an IPv4
// address, or an IPv6 /48: ConnectionBudget::site), so that the loop finds
// the site with most connections there, and that site's newest: when nothing
// else may go for room, a site holding more than its share gives way to a
// newcomer. The loop's thread alone uses it.
class SiteRoster {
  public:
    SiteRoster() = default;
    ~SiteRoster();
    SiteRoster(const SiteRoster&) = delete;
    SiteRoster& operator=(const SiteRoster&) = delete;

    // Puts the entry on the roster as the newest of `site`, until it leaves
    // (or ends).
    void enter(RosterEntry& entry, const std::string& site);
    void leave(RosterEntry& entry);
    // The site with the most entries; nullptr with none.
    const RosterSite* heaviest() const;

  private:
    std::unordered_map<std::string, RosterSite> _sites;
    // The sites by their number of entries, the largest last.
    std::set<std::pair<size_t, const RosterSite*>> _bySize;
};

}  // namespace velloria
