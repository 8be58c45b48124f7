#pragma once

// The "error" values this server answers with. The token codes are the ones the client's
// token interceptor reacts to; the others are this server's own and never trigger it.
namespace ErrorCode {
inline constexpr int Ok = 0;

inline constexpr int MissingHeader = 10001;
inline constexpr int BadSignature = 10002;
inline constexpr int StaleTime = 10003;
inline constexpr int MissingField = 10004;
inline constexpr int WrongCaptcha = 10005;
inline constexpr int UnknownCodeToken = 10006;
inline constexpr int NotLoggedIn = 10007;
inline constexpr int BadField = 10008;
inline constexpr int SynthesisFailed = 10009;
inline constexpr int UnknownEndpoint = 10404;

inline constexpr int AccessTokenExpired = 1407010004;  // client refreshes
inline constexpr int RefreshTokenExpired = 1407010005; // client logs out
inline constexpr int RefreshTokenInvalid = 1407010007; // client logs out
inline constexpr int AccessTokenInvalid = 1407010008;  // client refreshes
} // namespace ErrorCode
