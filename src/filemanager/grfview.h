#pragma once

#include "platform/graphics/Picture.h"
#include "platform/ui/OffThreadJob.h"
#include "platform/ui/VirtualKeys.h"

#include <QWidget>

#include <memory>
#include <string>

class QKeyEvent;
class TPictureImage;
namespace Ui {
class grfviewForm;
}

// A window that shows one picture file stretched to it and stays on top; owned by the
// panel that made it for one view. Closing it (Esc does) destroys it with its picture,
// so viewing many pictures does not pile up windows.
class TgrfviewForm : public QWidget {
public:
    explicit TgrfviewForm(QWidget* owner);
    ~TgrfviewForm() override;

    // Component of the stored form.
    TPictureImage* Image1 = nullptr;

    // Reads the picture through the picture loader off the window's thread, gives the window
    // a client area of the picture's size (with its frame, at most the screen's available area)
    // and shows it over the main window, captioned "Pelvaxon - " and the name as given. A
    // picture that takes longer than a moment to read (a metafile's player may take seconds)
    // does not hold the program: the viewer shows at its stored size meanwhile, empty, and can
    // be closed. On any failure shows "Error loading " and the name, and the viewer goes.
    void ShowPicture(const std::string& FileName);
    // Whether the picture is still being read.
    bool Loading() const { return load && !load->finished(); }
    void FormKeyUp(int Key, platform::ShiftState Shift);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    struct Read {
        std::unique_ptr<platform::Picture> picture;
        std::string error;
    };
    void PictureRead(const std::string& FileName, Read read);

    std::unique_ptr<Ui::grfviewForm> ui;
    std::unique_ptr<platform::OffThreadJob<Read>> load;
};
