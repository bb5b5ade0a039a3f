#pragma once

#include "tests/app/AppTestSupport.h"

#include "ui/components/FileChooser.h"
#include "ui/components/HtmlView.h"

#include <QApplication>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillery::test {

// The descendant of parent with that type and object name. Screens name the children and menu
// entries tests reach; a test that finds none stops there, saying what it looked for, instead of
// going on with a null pointer.
template <class T>
T* child(const QObject* parent, const char* name)
{
    if (parent) {
        if (T* found = parent->findChild<T*>(QLatin1String(name)))
            return found;
    }
    throw std::runtime_error(std::string("no ") + T::staticMetaObject.className() + " named \"" + name + "\" under "
                             + (parent ? parent->metaObject()->className() : "a null parent"));
}

// Records every page it is given instead of showing it.
class RecordingHtmlView final : public HtmlView {
public:
    using HtmlView::HtmlView;
    void setHtml(const QString& html) override { pages << html; }
    QStringList pages;
};

// The application tests' fixture for screens: HTML views record their pages, file dialogs answer
// from a script, and nothing a test opened stays behind.
class UiTest : public AppTest {
protected:
    UiTest()
    {
        setHtmlViewFactory([this](QWidget* parent) {
            auto* view = new RecordingHtmlView(parent);
            htmlViews.push_back(view);
            return view;
        });
        FileChooser::setScript([this](const FileChooserRequest& request) {
            fileRequests.push_back(request);
            std::optional<QString> answer;
            if (!fileAnswers.empty()) {
                answer = fileAnswers.front();
                fileAnswers.erase(fileAnswers.begin());
            }
            return answer;
        });
    }

    ~UiTest() override
    {
        setHtmlViewFactory({});
        FileChooser::setScript({});
        for (QWidget* widget : QApplication::topLevelWidgets())
            widget->close();
        QApplication::processEvents();
    }

    std::vector<RecordingHtmlView*> htmlViews;
    // Answers of the file dialogs in order; none left: the user cancels.
    std::vector<std::optional<QString>> fileAnswers;
    std::vector<FileChooserRequest> fileRequests;
};

} // namespace quillery::test
