// The controller's ASCII command set on the shared serving loop: lines ended by CR, each command
// read into the controller's calls and answered with one line that begins with its mnemonic (the
// error line too). README.md beside this file lists the commands and their replies.
#pragma once
#include <string>

#include "ClsKtr9Controller.h"
#include "SimService.h"

class TKtr9Service : public TSimService {
public:
    TKtr9Service(TKtr9Controller& controller, const TSimOptions& options);

    std::unique_ptr<TSimCodec> NewCodec(const TSimOptions& options) const override;
    TDescribed Describe(const TSimFrame& frame) const override;
    std::optional<std::vector<uint8_t>> Serve(const TSimFrame& frame) override;
    // The fault "exception": the command's error line, and it is not carried out.
    std::vector<uint8_t> ExceptionReply(const TSimFrame& frame) const override;
    // The fault "garble": the reply with the case of its letters turned and its digits mirrored.
    std::vector<uint8_t> Garbled(const TSimFrame& frame, std::vector<uint8_t> body) const override;

    // One command line (without its CR) and its reply line (without its CR).
    std::string Execute(const std::string& line);

private:
    TKtr9Controller& FController;
    std::string FSci; // the reply to SCI
};
