// Keeps the library non-empty until its first source lands; remove it then.
namespace orvantadelay::dsp { void placeholder() {} }
