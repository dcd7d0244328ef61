// Resources that a page makes through the standard page interface (images, menus, menu items)
// and holds by id. Each belongs to the web view whose page made it: another web view cannot see
// it, and it is dropped when that web view commits its next document or goes away, so a page
// never finds the resources of the page before it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace quillet {

// A resource kind derives from this; the table finds entries by their dynamic type.
class Resource {
 public:
  virtual ~Resource() = default;
};

// Ids are unique across all web views of one run and never reused, so a stale id can only miss.
// They stay below 2^53, so they survive the page's numbers.
using ResourceId = std::uint64_t;

// Safe to use from any thread. Entries are destroyed outside the lock, on the thread that drops
// them: resources holding GTK objects are dropped on the event-loop thread by the shell.
class ResourceTable {
 public:
  ResourceId add(std::string_view owner, std::shared_ptr<Resource> resource);

  // The owner's entry `id` when it is a T, else nullptr.
  template <class T>
  std::shared_ptr<T> find(std::string_view owner, ResourceId id) const {
    return std::dynamic_pointer_cast<T>(find_any(owner, id));
  }
  std::shared_ptr<Resource> find_any(std::string_view owner, ResourceId id) const;

  // False when the owner holds no such id.
  bool release(std::string_view owner, ResourceId id);

  // Drops every entry of `owner`: its web view committed a new document or was destroyed.
  void drop_owner(std::string_view owner);

 private:
  using Key = std::pair<std::string, ResourceId>;
  struct KeyLess {
    using is_transparent = void;
    bool operator()(const Key& a, const Key& b) const { return a < b; }
    bool operator()(const Key& a, const std::pair<std::string_view, ResourceId>& b) const {
      return std::pair<std::string_view, ResourceId>(a.first, a.second) < b;
    }
    bool operator()(const std::pair<std::string_view, ResourceId>& a, const Key& b) const {
      return a < std::pair<std::string_view, ResourceId>(b.first, b.second);
    }
  };

  mutable std::mutex mutex_;
  ResourceId next_id_ = 1;
  std::map<Key, std::shared_ptr<Resource>, KeyLess> entries_;
};

}  // namespace quillet
