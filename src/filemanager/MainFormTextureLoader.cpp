/*
 * Starts each picture load off the window's thread under a texture name reserved at once. The job
 * is kept in loads_ until its completion callback removes it and passes the picture to the main
 * form for upload.
 */
#include "filemanager/MainFormTextureLoader.h"

#include "filemanager/TextureUpload.h"
#include "filemanager/mainfr.h"
#include "platform/gl/ResourceContext.h"
#include "platform/ui/ExceptionGuard.h"

uint32_t MainFormTextureLoader::LoadTexture(const std::string& path)
{
    if (!PictureFileExists(path))
        return 0;
    GLuint id = 0;
    platform::guarded([&] { id = ReserveTexture(); });
    // id stays 0 unless ReserveTexture gave a name, and 0 tells the model there is no texture.
    if (id == 0)
        return 0;
    Load* load = new Load([path] { return LoadTextureRecord(path, false); },
                          [this, id, path](std::unique_ptr<myBMPTexture> texture) {
                              loads_.erase(id);
                              GLuint name = id;
                              form_.UploadPictureTexture(name, texture.get(), path, true);
                          });
    // Keyed by texture name so DeleteTexture can drop a load still pending for that name.
    loads_[id].reset(load);
    // A quick picture is there before the panel draws the model; the load may be gone after.
    load->finishQuickly();
    return id;
}

void MainFormTextureLoader::DeleteTexture(uint32_t id)
{
    if (id == 0)
        return;
    loads_.erase(id);
    platform::guarded([id] {
        const platform::ResourceContextScope scope;
        const GLuint name = id;
        glDeleteTextures(1, &name);
    });
}

bool MainFormTextureLoader::Loading() const
{
    return !loads_.empty();
}
