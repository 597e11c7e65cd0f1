/*
 * Keeps the two accessor functions that the director's module installs and calls them on demand.
 * Until install runs, both get and getIfExists return null instead of creating anything.
 */
#include "foundation/DirectorServices.h"

namespace ge {

namespace {
DirectorServices::Accessor getOrCreateDirector = nullptr;
DirectorServices::Accessor getDirectorIfExists = nullptr;
}  // namespace

DirectorServices* DirectorServices::get() {
    return getOrCreateDirector ? getOrCreateDirector() : nullptr;
}

DirectorServices* DirectorServices::getIfExists() {
    return getDirectorIfExists ? getDirectorIfExists() : nullptr;
}

void DirectorServices::install(Accessor getOrCreate, Accessor getIfExists) {
    getOrCreateDirector = getOrCreate;
    getDirectorIfExists = getIfExists;
}

}  // namespace ge
