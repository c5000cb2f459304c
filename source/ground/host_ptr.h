// One owner type for host objects. The host frees an object through a Free of its base
// class that takes the pointer by reference (a PolygonObject is freed as a BaseObject),
// so the owner names that base: HostPtr<PolygonObject, BaseObject>.
#pragma once

#include <memory>

namespace cinema {

template <class T, class Base = T>
struct HostFree {
  void operator()(T* object) const {
    Base* base = object;
    Base::Free(base);
  }
};

template <class T, class Base = T>
using HostPtr = std::unique_ptr<T, HostFree<T, Base>>;

} // namespace cinema
