// An owning pointer to an object whose type and release belong to another
// layer (expression-valued parameter lists, device-specific record arrays):
// the creator stores the release function together with the object.
#pragma once

template <class T>
struct ExtOwned {
  T* object = nullptr;
  void (*release)(T*) = nullptr;

  void reset() {
    if (object && release)
      release(object);
    object = nullptr;
    release = nullptr;
  }
  void assign(T* newObject, void (*newRelease)(T*)) {
    reset();
    object = newObject;
    release = newRelease;
  }
  explicit operator bool() const { return object != nullptr; }
};
