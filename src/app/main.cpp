/*
 * Builds the application, runs its event loop once initialisation succeeds, and exits with the
 * code ExitInstance returns. A failed start exits through it with 1.
 */
#include "app/tovimeraapp.h"

int main(int argc, char **argv)
{
    CTovimeraApp app(argc, argv);
    if (!app.InitInstance())
        return app.ExitInstance(1);
    return app.ExitInstance(app.Run());
}
