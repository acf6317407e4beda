// One decoded label waiting in the input queue, from parsing until its data event is delivered
// or the queue is cleared. Portable.
#pragma once

#include <cstdint>
#include <string>

class InputData {
public:
    // Values of GetKind(). Delivery fills the scan properties only from barcode records.
    static constexpr int32_t kPlainKind = -1;
    static constexpr int32_t kBarcodeKind = 0;

    explicit InputData(std::string data) : InputData(std::move(data), kPlainKind) {}
    virtual ~InputData() = default;

    InputData(const InputData&) = delete;
    InputData& operator=(const InputData&) = delete;

    int32_t GetKind() const noexcept { return kind_; }

    // The label bytes, without the symbology code. May contain any byte value, zero included.
    const std::string& GetData() const noexcept { return data_; }

protected:
    InputData(std::string data, int32_t kind) : kind_(kind), data_(std::move(data)) {}

private:
    int32_t kind_;
    std::string data_;
};

class BarcodeData : public InputData {
public:
    BarcodeData(std::string data, int32_t type) : InputData(std::move(data), kBarcodeKind), type_(type) {}
    ~BarcodeData() override = default;

    // The ScanDataType value that the symbology code stood for.
    int32_t GetType() const noexcept { return type_; }

private:
    int32_t type_;
};
