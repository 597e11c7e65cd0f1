#pragma once

#include <initializer_list>
#include <string>

namespace ge::host {

// A system library opened when one of its features is first used rather than when
// the program starts. URL loading, text drawing, movies and TIFF pictures each bring
// a tree of further libraries (TLS, LDAP, font shaping, codecs); mapping and
// relocating them all at start-up costs every launch, even one that never uses them.
//
// A user lists the functions it calls in a table of typed pointers:
//
//   #define CURL_FUNCTIONS(X) X(curl_easy_init) X(curl_easy_cleanup)
//   struct Curl { CURL_FUNCTIONS(GE_LIBRARY_POINTER) };
//
//   const Curl* curl() {
//       static const Curl* loaded = [] {
//           static SharedLibrary library("URL loading");
//           static Curl table;
//           bool found = library.open({"libcurl.so.4"});
//           CURL_FUNCTIONS(GE_LIBRARY_BIND)
//           return found ? &table : nullptr;
//       }();
//       return loaded;
//   }
//
// and calls them through it (curl()->curl_easy_init()). A library once opened stays
// loaded until the process ends: its own allocations and threads may outlive any
// one user.
class SharedLibrary {
  public:
    // `feature` names what needs the library, for the log line when it is missing.
    explicit SharedLibrary(std::string feature) : _feature(std::move(feature)) {}
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens the first of `names` (file names the dynamic linker searches for) that
    // the system has. Logs an error naming the feature when none opens.
    bool open(std::initializer_list<const char*> names);
    bool isOpen() const { return _handle != nullptr; }

    // The address of `symbol` in the library or the libraries it depends on; null,
    // with an error logged, when it has none (or the library is not open).
    void* find(const char* symbol) const;

    // Sets *slot to `symbol`'s address; false (and *slot null) when it is missing.
    template <typename Function>
    bool bind(const char* symbol, Function* slot) const {
        *slot = reinterpret_cast<Function>(find(symbol));
        return *slot != nullptr;
    }

  private:
    std::string _feature;
    std::string _name;
    void* _handle = nullptr;
};

}  // namespace ge::host

// One typed pointer of a function table, named as the function.
#define GE_LIBRARY_POINTER(function) decltype(&::function) function = nullptr;
// Looks one function of a table up; expects `library`, `table` and `found` in scope.
#define GE_LIBRARY_BIND(function) found = library.bind(#function, &table.function) && found;
