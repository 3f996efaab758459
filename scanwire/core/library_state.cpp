#include "core/library_state.h"

#include <memory>
#include <new>

namespace scanwire {

namespace {

// Storage that is constructed once and never destroyed.
template <class T>
class NeverDestroyed {
public:
    NeverDestroyed() { std::construct_at(reinterpret_cast<T*>(storage_)); }
    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace

LibraryState& Library() {
    static NeverDestroyed<LibraryState> state;
    return state.get();
}

}  // namespace scanwire
