#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/world/worldelement.h"

namespace Ostra {

// A world's list of counted elements, in which every element keeps its own index.

template <typename T> void PushWorldElement(Array<Ptr<T>> &list, T *element) {
    element->SetCollectionIndex(i32(list.GetSize()));
    list.PushBack(Ptr<T>(element));
}

// Whether the element sits at its own index in the list.
template <typename T> bool IsWorldElementListed(const Array<Ptr<T>> &list, const T *element) {
    const i32 index = element->GetCollectionIndex();
    return index >= 0 && uptr(index) < list.GetSize() && list[uptr(index)].Get() == element;
}

// The last entry moves into the freed place and takes its index; nothing when the element is not
// at its index.
template <typename T> void TakeWorldElement(Array<Ptr<T>> &list, T *element) {
    if (!IsWorldElementListed(list, element)) return;
    const i32 index = element->GetCollectionIndex();
    Ptr<T> keep(element);
    list[uptr(index)] = list[list.GetSize() - 1];
    list[uptr(index)]->SetCollectionIndex(index);
    list.PopBack();
    element->SetCollectionIndex(-1);
}

} // namespace Ostra
