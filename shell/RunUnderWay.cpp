/*
 * Keeps one program-wide list of the runs under way. Each RunUnderWay made with a name appends an
 * entry with a fresh id, and ending, destroying or being moved over removes that entry by its id.
 * all() then lists the remaining names in the order they were added, oldest first.
 */
#include "shell/RunUnderWay.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "shell/ProgramState.h"

namespace zelmora {

namespace {

struct Entry {
    std::uint64_t id;
    QString what;
};

struct Registry {
    std::vector<Entry> runs;
    std::uint64_t lastId = 0;
};

Registry& registry() {
    static Registry r;
    // A run that outlives the program state (a test's) ends on nothing.
    static const bool hooked = [] {
        addResetHook([] { r.runs.clear(); });
        return true;
    }();
    (void)hooked;
    return r;
}

}  // namespace

RunUnderWay::RunUnderWay(const QString& what) {
    Registry& r = registry();
    // Ids start at 1, so 0 marks an object that holds no run: one made by default, moved from, or
    // already ended.
    id_ = ++r.lastId;
    r.runs.push_back({id_, what});
}

RunUnderWay::~RunUnderWay() {
    end();
}

RunUnderWay::RunUnderWay(RunUnderWay&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

RunUnderWay& RunUnderWay::operator=(RunUnderWay&& other) noexcept {
    if (this != &other) {
        end();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void RunUnderWay::end() {
    if (id_ == 0) return;
    std::erase_if(registry().runs, [id = id_](const Entry& e) { return e.id == id; });
    id_ = 0;
}

QStringList RunUnderWay::all() {
    QStringList list;
    for (const Entry& e : registry().runs) list << e.what;
    return list;
}

}  // namespace zelmora
