/*
 * Uploads a picture record's pixels into OpenGL textures, each function holding a
 * platform::ResourceContextScope for its whole span. UploadTexture drops any old name, makes a new
 * one and fills it through FillTexture, then deletes the name again if OpenGL reported an error.
 * ReserveTexture only hands out a name, which FillTexture fills later and keeps even when the
 * upload fails.
 */
#include "filemanager/TextureUpload.h"

#include "platform/gl/ResourceContext.h"

GLenum UploadTexture(GLuint& textureId, const myBMPTexture& texture, const TextureSampling& sampling)
{
    const platform::ResourceContextScope scope;
    // Zero names no texture, so only a real name is deleted.
    if (textureId != 0)
        glDeleteTextures(1, &textureId);
    textureId = 0;
    glGenTextures(1, &textureId);
    const GLenum error = FillTexture(textureId, texture, sampling);
    // Unlike FillTexture, a failed upload here leaves the caller with no name at all rather than a
    // name without a picture.
    if (error != GL_NO_ERROR) {
        glDeleteTextures(1, &textureId);
        textureId = 0;
    }
    return error;
}

GLenum FillTexture(GLuint textureId, const myBMPTexture& texture, const TextureSampling& sampling)
{
    const platform::ResourceContextScope scope;
    glEnable(GL_TEXTURE_2D);
    // Rows are read tightly packed: a 3-component row 5 pixels wide is 15 bytes, with no padding
    // to 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, textureId);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, sampling.wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, sampling.wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sampling.filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sampling.filter);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, sampling.envMode);
    // Errors of earlier work must not count against this upload; a context reports each
    // kind once, so a few reads clear them.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {}
    glTexImage2D(GL_TEXTURE_2D, 0, texture.components, texture.width, texture.height, 0, GLenum(texture.format),
                 GLenum(texture.type), texture.data.data());
    // Read at once after the upload, with earlier errors cleared, so the result is this upload's
    // alone.
    const GLenum error = glGetError();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    return error;
}

GLuint ReserveTexture()
{
    const platform::ResourceContextScope scope;
    GLuint textureId = 0;
    glGenTextures(1, &textureId);
    return textureId;
}
