/*
 * Reads the _ICC_PROFILE property of the first screen's root window over the Qt application's XCB
 * connection and hands the bytes to the imaging library. ReadDisplayProfile returns an empty array
 * whenever a step fails: another platform, no application or connection, no screen, an atom no
 * client has created, or no usable reply.
 */
#include "platform/displayprofile.h"

#include "imaging/codecs/colour.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace {

// A profile is a few kilobytes; a property of many megabytes is no profile.
constexpr std::uint32_t kMaxProfileWords = (std::uint32_t(16) << 20) / 4;

} // namespace

QByteArray ReadDisplayProfile()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return {};
    const xcb_setup_t *setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem)
        return {};
    static const char name[] = "_ICC_PROFILE";
    // only_if_exists is 1, so a missing atom is not created and comes back as XCB_ATOM_NONE,
    // meaning no profile.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 1, std::uint16_t(std::strlen(name)), name), nullptr);
    if (!atom)
        return {};
    const xcb_atom_t profileAtom = atom->atom;
    std::free(atom);
    if (profileAtom == XCB_ATOM_NONE)
        return {};
    // Reads from offset 0 up to kMaxProfileWords 32-bit units of any type without deleting the
    // property.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, screens.data->root, profileAtom, XCB_GET_PROPERTY_TYPE_ANY,
            0, kMaxProfileWords),
        nullptr);
    if (!reply)
        return {};
    QByteArray profile;
    const int length = xcb_get_property_value_length(reply);
    // Only 8-bit data is taken; for that format the value length counts bytes, which is the size
    // of the copy.
    if (reply->format == 8 && length > 0)
        profile = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), length);
    std::free(reply);
    return profile;
}

// An empty profile is handed over as it is.
void UseDisplayProfile()
{
    ImgSetDisplayProfile(ReadDisplayProfile());
}
