#pragma once
#include "appcore/ErrorTrap.h"
#include "db/DBTable.h"
#include "db/Entity.h"

#include <functional>
#include <memory>
#include <vector>

// A read of the record family whose caught error the clerk is to hear of: the rows of the query
// as new records (numbered as the family's reads take it), in place of out; false after a query
// the gateway refused (and told) or a run-time error, logged under tag with its words left in why
// for the caller to tell (ModelTrap), out then untouched.
template <class E>
bool ReadFamilyRows(const QString& tag, const std::function<QString()>& text, std::vector<std::shared_ptr<E>>& out,
                    QString* why, int numbered = 0)
{
    std::vector<std::shared_ptr<E>> typed;
    const bool read = ModelTrap(tag, false, why, [&] {
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(text(), rs, 3)) return false;
        for (const EntityPtr& e : entity_detail::ReadRows(*rs, [] { return std::make_shared<E>(); }, numbered))
            typed.push_back(std::static_pointer_cast<E>(e));
        return true;
    });
    if (read) out = std::move(typed);
    return read;
}
