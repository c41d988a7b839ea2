-- Runs in Ardour's session tool (ardour7-lua): reopens a session saved by
-- render_session.lua (Ardour restores Orvanta-delay's state), compares every
-- control with the values written then, and either exports again or closes
-- the session cleanly (the plug-in's deactivation, terminate and unload).
--   ardour7-lua reload_session.lua session=DIR values=FILE [export=FILE.wav seconds=2 | teardown=1]
-- Prints "CHECK ..." lines; the last one is "CHECK OK" when everything worked.
local common = dofile ((string.match (debug.getinfo (1, "S").source, "^@(.*/)") or "./") .. "session_common.lua")
local fail = common.fail
local opt = common.arguments ({ seconds = 2, teardown = "0" })

if not (opt.session and opt.values) then fail ("session= and values= are required") end
AudioEngine:set_backend ("None (Dummy)", "", "")
if not load_session (opt.session, "check") then fail ("the session did not load") end
local track = Session:route_by_name ("Check")
if track:isnil () then fail ("the track is missing") end
local proc = nil
local i = 0
while not track:nth_plugin (i):isnil () do
	local p = track:nth_plugin (i)
	if p:to_insert ():type () == ARDOUR.PluginType.VST3 then proc = p end
	i = i + 1
end
if not proc then fail ("the plug-in is missing (it failed to load?)") end

local compared, differing = 0, 0
for line in io.lines (opt.values) do
	local ctl, label, saved = string.match (line, "^(%d+)\t([^\t]*)\t(.*)$")
	ctl, saved = tonumber (ctl), tonumber (saved)
	local now = ARDOUR.LuaAPI.get_processor_param (proc, ctl, true)
	local same = math.abs (now - saved) <= 1e-6 * math.max (1, math.abs (saved))
	if not same then
		differing = differing + 1
		print (string.format ("CHECK DIFFERS '%s' (control %d): saved %.9g, restored %.9g", label, ctl, saved, now))
	end
	compared = compared + 1
end
print (string.format ("CHECK INFO %d controls compared after the reload", compared))
if compared == 0 then fail ("no values to compare") end
if differing > 0 then fail (differing .. " control(s) restored differently") end

if opt.export then
	common.export (opt.export, opt.seconds)
	common.leave ()
end
if opt.teardown == "1" then
	close_session ()
	print ("CHECK INFO session closed")
end
print ("CHECK OK")
