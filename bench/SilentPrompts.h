#pragma once

#include "ui/kit/Prompts.h"

namespace kv::bench {

// Answers every box with OK and every input box with Cancel, showing nothing.
class SilentPrompts final : public kv::Prompts
{
public:
    kv::MsgAnswer MsgBox(QWidget*, const QString&, kv::MsgButtons, kv::MsgIcon, const QString&) override
    {
        return kv::MsgAnswer::Ok;
    }
    std::optional<QString> InputBox(QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
};

} // namespace kv::bench
