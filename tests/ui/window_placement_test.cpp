// Where document windows go: new ones inside the visible document area, the cascade
// arrangement at a readable size, and the binarization command leaving the other windows alone.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <set>

#include "processing/FormBinarization.h"
#include "processing_fixture.h"

namespace {

class WindowPlacement : public ProcessingTest {
protected:
    QRect area() const { return form->mdiArea()->viewport()->rect(); }

    TMDIChild* open(int width, int height) {
        TMDIChild* document =
            form->NewImageDocument(velmora::Picture(width, height, velmora::PixelFormat::pf8bit),
                                   form->NonameCaption(), false);
        QApplication::processEvents();
        return document;
    }

    void closeAll() {
        form->mdiArea()->closeAllSubWindows();
        settle();
    }
};

TEST_F(WindowPlacement, NewDocumentsOpenInsideTheAreaCascadingFromTheActiveOne) {
    std::vector<TMDIChild*> documents;
    for (int i = 0; i < 10; ++i) {
        // Every fourth picture is larger than the whole area.
        documents.push_back(i % 4 == 3 ? open(3000, 2000) : open(300, 200));
        EXPECT_TRUE(area().contains(documents.back()->geometry()))
            << i << ": " << documents.back()->x() << "," << documents.back()->y();
    }
    EXPECT_EQ(documents[0]->pos(), area().topLeft());
    const QPoint step = documents[1]->pos() - documents[0]->pos();
    EXPECT_GT(step.x(), 0);
    EXPECT_EQ(step.x(), step.y());
    EXPECT_EQ(documents[2]->pos() - documents[1]->pos(), step);
    // The large picture gets the whole area, back at the corner, and scrolls inside it.
    EXPECT_EQ(documents[3]->geometry(), area());
    EXPECT_EQ(documents[3]->ActualWidth, 3000);
    EXPECT_EQ(documents[3]->Image->width(), 3000);
    // The cascade goes on from there.
    EXPECT_EQ(documents[4]->pos(), area().topLeft() + step);
}

TEST_F(WindowPlacement, CascadeKeepsWindowsReadable) {
    struct Case {
        const char* what;
        QSize picture;
    } cases[] = {{"small pictures", {300, 200}}, {"pictures larger than the area", {3000, 2000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 6; ++i) {
            open(c.picture.width(), c.picture.height());
        }
        control("WindowTileVerticalItem")->trigger();  // slivers first
        control("WindowCascadeItem")->trigger();
        settle();
        const QSize readable = area().size() * 2 / 3;
        std::set<std::pair<int, int>> corners;
        for (QMdiSubWindow* window : form->mdiArea()->subWindowList()) {
            EXPECT_TRUE(area().contains(window->geometry()));
            const QSize whole = window->sizeHint();  // the window showing its whole picture
            if (area().size().expandedTo(whole) == area().size()) {
                EXPECT_EQ(window->size(), whole);
            } else {
                EXPECT_GE(window->width(), std::min(whole.width(), readable.width()));
                EXPECT_GE(window->height(), std::min(whole.height(), readable.height()));
            }
            corners.insert({window->x(), window->y()});
        }
        EXPECT_GT(corners.size(), 1u);  // a cascade, not a pile
        closeAll();
    }
}

TEST_F(WindowPlacement, BinarizationMovesNoOtherWindow) {
    TMDIChild* other = open(200, 100);
    other->move(70, 50);
    TMDIChild* source = form->NewImageDocument(greyPicture({{10, 200}, {90, 30}}),
                                               QStringLiteral("steel.bmp"), false);
    QApplication::processEvents();
    source->showMaximized();
    QApplication::processEvents();
    const int before = static_cast<int>(form->mdiArea()->subWindowList().size());
    inDialog<TBinarizationForm>("BinarizationTB", [&](TBinarizationForm* dialog) {
        TMDIChild* copy = lastDocument();
        ASSERT_NE(copy, source);
        EXPECT_TRUE(copy->isVisible());
        EXPECT_TRUE(area().contains(copy->geometry()));
        EXPECT_TRUE(source->isMaximized());
        dialog->close();  // cancelling closes the copy and moves nothing either
    });
    EXPECT_EQ(form->mdiArea()->subWindowList().size(), before);
    EXPECT_EQ(form->CurrentImage, source);
    EXPECT_TRUE(source->isMaximized());
    EXPECT_EQ(other->pos(), QPoint(70, 50));
}

}  // namespace
