#include "ui/components/ShareItem.h"

namespace quillery {

ShareItem ShareItem::ofText(QString text)
{
    ShareItem item;
    item.kind = Kind::Text;
    item.text = std::move(text);
    return item;
}

ShareItem ShareItem::ofImage(QImage image)
{
    ShareItem item;
    item.kind = Kind::Image;
    item.image = std::move(image);
    return item;
}

ShareItem ShareItem::ofFile(QString path)
{
    ShareItem item;
    item.kind = Kind::File;
    item.filePath = std::move(path);
    return item;
}

bool ShareItem::isEmpty() const
{
    switch (kind) {
    case Kind::None:
        return true;
    case Kind::Text:
        return false;
    case Kind::Image:
        return image.isNull();
    case Kind::File:
        return filePath.isEmpty();
    }
    return true;
}

} // namespace quillery
