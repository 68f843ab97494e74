// Pictures turned into textures: the background picture and the textures of icon models.
#include "filemanager/mainfr.h"

#include "filemanager/TextureUpload.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/ExceptionGuard.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/TemporaryCaption.h"

#include <GL/gl.h>

std::unique_ptr<myBMPTexture> TMainForm::LoadPictureImage(const std::string& FileName, bool alpha)
{
    const platform::TemporaryCaption caption(*this, "Pelvaxon - loading picture: " + FileName);
    const platform::BusyCursor busy;
    return LoadTextureRecord(FileName, alpha);
}

bool TMainForm::UploadPictureTexture(GLuint& textureId, const myBMPTexture* texture, const std::string& FileName,
                                     bool keepName)
{
    if (!texture) {
        platform::ShowMessage("loading of picture file '" + FileName + "' failed");
        return false;
    }
    GLenum error = GL_NO_ERROR;
    try {
        error = keepName ? FillTexture(textureId, *texture, TextureSampling{})
                         : UploadTexture(textureId, *texture, TextureSampling{});
    } catch (...) {
        platform::showException();
        return false;
    }
    // A record that could not be uploaded is no background: null lets the user pick again.
    if (error == GL_INVALID_VALUE) {
        platform::ShowMessage(FileName + " is not usable for background (width or height is not power of 2 ?)");
        return false;
    }
    if (error != GL_NO_ERROR) {
        platform::ShowMessage(FileName + " is not usable for background");
        return false;
    }
    textureReady = true;
    return true;
}

void TMainForm::LoadBackgroundPicture(std::function<void()> shown)
{
    // The old picture goes first, and a load still under way with it: one that cannot be
    // loaded leaves no background.
    bkgTexture.reset();
    backgroundLoad.reset();
    if (!PictureFileExists(bkgFileName))
        return;
    const std::string file = bkgFileName;
    // Shown while the picture is read, unless the caption has had news meanwhile.
    const QString before = windowTitle();
    SetTitle("Pelvaxon - loading picture: " + file);
    const QString loading = windowTitle();
    backgroundLoad =
        std::make_unique<TextureLoad>([file] { return LoadTextureRecord(file, false); },
                                      [this, file, before, loading, shown](std::unique_ptr<myBMPTexture> texture) {
                                          if (windowTitle() == loading)
                                              setWindowTitle(before);
                                          if (!UploadPictureTexture(bkgTextureId, texture.get(), file, false))
                                              return;
                                          bkgTexture = std::move(texture);
                                          RepaintPanels();
                                          if (shown)
                                              shown();
                                      });
    backgroundLoad->finishQuickly();
}

bool TMainForm::BackgroundLoading() const
{
    return backgroundLoad && !backgroundLoad->finished();
}
