/*
 * Keeps each site's entries in a doubly linked list from oldest to newest, and a set of (size,
 * site) pairs so heaviest() finds the largest site. enter and leave keep the links, the list ends,
 * size and set in step, and an entry leaves on its own destruction.
 */
#include "SiteRoster.h"

namespace velloria {

RosterEntry::~RosterEntry() {
    if (_roster) _roster->leave(*this);
}

// Each leave unlinks one oldest entry, and a site is erased once empty, so the loop ends.
SiteRoster::~SiteRoster() {
    while (!_sites.empty()) leave(*_sites.begin()->second.oldest);
}

void SiteRoster::enter(RosterEntry& entry, const std::string& site) {
    // An entry sits on one roster at a time.
    if (entry._roster) entry._roster->leave(entry);
    RosterSite& its = _sites.try_emplace(site).first->second;
    if (its.size == 0) {
        its.name = site;
    } else {
        // The size is part of the set's key: the old pair goes before it changes.
        _bySize.erase({its.size, &its});
    }
    entry._roster = this;
    entry._site = &its;
    entry._older = its.newest;
    entry._newer = nullptr;
    (its.newest ? its.newest->_newer : its.oldest) = &entry;
    its.newest = &entry;
    _bySize.insert({++its.size, &its});
}

void SiteRoster::leave(RosterEntry& entry) {
    if (entry._roster != this) return;
    RosterSite& its = *entry._site;
    (entry._older ? entry._older->_newer : its.oldest) = entry._newer;
    (entry._newer ? entry._newer->_older : its.newest) = entry._older;
    entry._roster = nullptr;
    entry._site = nullptr;
    entry._older = entry._newer = nullptr;
    _bySize.erase({its.size, &its});
    if (--its.size > 0) {
        _bySize.insert({its.size, &its});
    } else {
        // The name is copied because erasing destroys its.name.
        _sites.erase(std::string(its.name));
    }
}

const RosterSite* SiteRoster::heaviest() const {
    // Among sites of equal size, the pair order falls to the pointer.
    return _bySize.empty() ? nullptr : _bySize.rbegin()->second;
}

}  // namespace velloria
