// SPDX-License-Identifier: MIT
#include "support/package_kit_stand_in_transaction.h"

#include "support/package_kit_stand_in.h"

// Keeps the hints of the latest SetHints call and hands them to the owner with each InstallFiles
// call, so hints must be set before the install they belong to.
PackageKitStandInTransaction::PackageKitStandInTransaction(PackageKitStandIn &owner, QString path)
    : m_owner(owner), m_path(std::move(path))
{
}

void PackageKitStandInTransaction::SetHints(const QStringList &hints)
{
    m_hints = hints;
}

void PackageKitStandInTransaction::InstallFiles(qulonglong flags, const QStringList &files)
{
    m_owner.record(PackageKitStandIn::Install { flags, m_hints, files, {} }, m_path);
}
