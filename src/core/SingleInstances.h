#pragma once
// The process-wide single instances (the hub, the device services, the profiles): each is created
// on first use through its accessor, which registers how to destroy it here. At the end of the run
// the shell destroys them all in the reverse order of their creation, so the hub (created first)
// goes last and its logger records the shutdown of the others. Tests call destroyAll() between
// cases to start from nothing. Main thread only.
//
// SingleInstance<T> is the accessor every such class uses: T's getInstance() and exists() forward to
// it, and T declares it a friend so that it may call T's private default constructor.
#include <functional>
#include <string>
#include <vector>

namespace singleInstances {

/// Records a newly created instance: name for diagnostics, destroy deletes it and clears the
/// accessor's pointer.
void add(std::string name, std::function<void()> destroy);
/// Destroys every registered instance, the most recently created first, and empties the record.
/// An instance created while another is being destroyed is destroyed in the same call.
void destroyAll();
/// The names of the live instances in creation order.
std::vector<std::string> names();

} // namespace singleInstances

/// The one live instance of T, created on the first get() and registered under name; the
/// registered destroy deletes it (exists() still answers true while its destructor runs) and then
/// clears the pointer, so the next get() creates a fresh one.
template <class T> class SingleInstance {
public:
    static T* get(const char* name) {
        if (!instance) {
            instance = new T();
            singleInstances::add(name, [] {
                delete instance;
                instance = nullptr;
            });
        }
        return instance;
    }
    static bool exists() { return instance != nullptr; }

private:
    static inline T* instance = nullptr;
};
