#pragma once

#include <cstdint>

// Fixed-width types of the kernel and of every ZKNet wire format.
typedef std::uint8_t UBYTE;
typedef std::int8_t SBYTE;
typedef std::uint16_t UWORD;
typedef std::int16_t SWORD;
typedef std::uint32_t ULONG;
typedef std::int32_t SLONG;

// Handles, method codes, parameter counts and numbers: 32 bits in memory,
// carried as 16 bits on version-1 connections and as 32 bits on version-2 ones.
typedef std::uint32_t ZK_NET_DATA_SCALE;

// Reserved handles and connection ids.
constexpr ZK_NET_DATA_SCALE ZK_NET_REGISTRY_ROUTER_HANDLE = 0;
constexpr ZK_NET_DATA_SCALE ZK_NET_NO_HANDLE = 0xFFFFFFFF;
constexpr UWORD ZK_NET_NO_HANDLE_16 = 0xFFFF;
constexpr UWORD ZK_NET_LOCAL_CONNECTION = 0;
constexpr UWORD ZK_NET_NO_CONNECTION = 0xFFFF;

// Method code ranges: kernel codes below 256, object methods from 256,
// parameter n of an object is method PARAMETER_BASE + n.
constexpr ZK_NET_DATA_SCALE NON_PARAMETER_BASE = 256;
constexpr ZK_NET_DATA_SCALE PARAMETER_BASE = 4096;

// The kernel's own method codes.
enum eZKNetKernelMethod : ZK_NET_DATA_SCALE {
    M_INVALID_MESSAGE = 0,
    M_REG_TICK = 1,
    M_REPLY_OK = 2,
    M_REPLY_FAIL = 3,
    M_REG_FIND_OBJECT = 4,
    M_TEST_PRINT_REGISTRY = 5,
    M_OBJECT_ADD_TO_INFORM_LIST = 6,
    M_OBJECT_REMOVE_FROM_INFORM_LIST = 7,
    M_OBJECT_ADD_TO_DELETE_LIST = 8,
    M_OBJECT_DELETED = 9,
    M_ALL_SET_CURRENT_STORE = 10,
    M_ALL_GET_CURRENT_STORE = 11,
    M_ALL_COPY_DEFAULT_TO_CURRENT_STORE = 12,
    M_OBJECT_REMOVE_FROM_DELETE_LIST = 13,
    M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED = 14,
    M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE = 15,
    M_REG_TOCK = 16,
    M_TEST_PRINT_MESS_POOLS = 17,
    M_CURRENT_STORE_TRACKING_CHANGES = 18,
    M_ALL_RELATIVE_UPDATE_CURRENT_STORE = 19,
    M_ALL_SET_CURRENT_STORE_EXTRACT_FILTERS = 20,
    M_ALL_GET_CURRENT_STORE_WITH_FILTERS = 21,
    M_REG_DO_WORK = 22,
};

// Number of kernel method codes defined (0 .. M_REG_DO_WORK).
constexpr ZK_NET_DATA_SCALE ZK_NET_KERNEL_METHOD_COUNT = M_REG_DO_WORK + 1;

// The name of a kernel method code ("M_REG_TICK", ...), or null for any other code.
const char *GetKernelMethodName(ZK_NET_DATA_SCALE method);
