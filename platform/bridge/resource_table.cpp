/*
 * Keeps shared resources in one mutex-guarded map sorted by owner and then id, so a lookup needs
 * both to match and one owner's entries lie side by side.
 */
#include "platform/bridge/resource_table.hpp"

#include <vector>

namespace quillet {

ResourceId ResourceTable::add(std::string_view owner, std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  const ResourceId id = next_id_++;
  entries_.emplace(Key(std::string(owner), id), std::move(resource));
  return id;
}

// The returned copy shares ownership, so the resource outlives a release made meanwhile on another
// thread.
std::shared_ptr<Resource> ResourceTable::find_any(std::string_view owner, ResourceId id) const {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(std::pair<std::string_view, ResourceId>(owner, id));
  return found == entries_.end() ? nullptr : found->second;
}

bool ResourceTable::release(std::string_view owner, ResourceId id) {
  // Outlives the locked block below: a destructor that calls back into the table would otherwise
  // lock the non-recursive mutex twice.
  std::shared_ptr<Resource> released;
  {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(std::pair<std::string_view, ResourceId>(owner, id));
    if (found == entries_.end()) return false;
    released = std::move(found->second);
    entries_.erase(found);
  }
  return true;
}

void ResourceTable::drop_owner(std::string_view owner) {
  std::vector<std::shared_ptr<Resource>> dropped;
  {
    std::lock_guard lock(mutex_);
    // Ids start at 1, so id 0 sorts before the owner's first entry: with (a,1), (a,3), (b,2),
    // dropping a erases the first two.
    auto first = entries_.lower_bound(std::pair<std::string_view, ResourceId>(owner, 0));
    auto last = first;
    while (last != entries_.end() && last->first.first == owner) {
      dropped.push_back(std::move(last->second));
      ++last;
    }
    entries_.erase(first, last);
  }
}

}  // namespace quillet
