// SPDX-License-Identifier: MIT
#include "application/describe_error.h"

#include "data/platform/platform_exception.h"
#include "domain/errors/kestrova_error.h"

// Turns a stored exception into text by rethrowing it and letting the first matching handler
// choose the words. An empty platform message becomes a general sentence. The pointer must not be
// null, as rethrowing a null one is undefined.
QString describeError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PlatformException &platformError) {
        return platformError.message().isEmpty() ? QStringLiteral("The camera could not start.")
                                                 : platformError.message();
    } catch (const KestrovaError &appError) {
        return appError.text();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
