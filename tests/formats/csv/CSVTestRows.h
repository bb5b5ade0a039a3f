#pragma once

#include <QStringList>

#include <initializer_list>
#include <vector>

namespace quillery::test {

// A row of a case table, written with UTF-16 literals.
struct Row {
    Row(std::initializer_list<const char16_t*> fields)
    {
        for (const char16_t* field : fields)
            list.append(QString::fromUtf16(field));
    }
    QStringList list;
};

inline std::vector<QStringList> lists(const std::vector<Row>& rows)
{
    std::vector<QStringList> result;
    for (const Row& row : rows)
        result.push_back(row.list);
    return result;
}

} // namespace quillery::test
